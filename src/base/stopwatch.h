// A stopwatch of real and processor time, in seconds.
#pragma once

struct Stopwatch {
  double start_real;
  double start_cpu;
  double elapsed_real; // always 0: the stopwatch is never stopped
  double elapsed_cpu;
  bool running;
};

void stopwatch_reset(Stopwatch* watch);
void stopwatch_start(Stopwatch* watch);
double stopwatch_real(const Stopwatch* watch);
double stopwatch_cpu_load(const Stopwatch* watch); // 0..1
