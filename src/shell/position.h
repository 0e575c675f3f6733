// The position command.
#pragma once

#include "shell/engine.h"

void position_parse(Engine* engine, char* line);
