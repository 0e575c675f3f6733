/*
 * Measures real and processor time since the latest start: a reading adds the running span to the
 * elapsed fields, which only the reset writes here, so a stopwatch is reset before it is started
 * or read.
 */
#include "base/stopwatch.h"

#include "base/platform.h"

void stopwatch_reset(Stopwatch* watch) {
  watch->start_real = 0.0;
  watch->start_cpu = 0.0;
  watch->elapsed_real = 0.0;
  watch->elapsed_cpu = 0.0;
  watch->running = false;
}

void stopwatch_start(Stopwatch* watch) {
  watch->running = true;
  watch->start_real = now_real();
  watch->start_cpu = now_cpu();
}

double stopwatch_real(const Stopwatch* watch) {
  double real = watch->elapsed_real;
  if (watch->running) real += now_real() - watch->start_real;
  return real;
}

double stopwatch_cpu_load(const Stopwatch* watch) {
  double real = watch->elapsed_real;
  double cpu = watch->elapsed_cpu;
  if (watch->running) {
    real += now_real() - watch->start_real;
    cpu += now_cpu() - watch->start_cpu;
  }
  if (real < 0.0) real = 0.0;
  if (cpu < 0.0) cpu = 0.0;
  if (real == 0.0 || cpu == 0.0) return 0.0;
  double load = cpu / real;
  // Several threads can use more processor than real time.
  return load > 1.0 ? 1.0 : load;
}
