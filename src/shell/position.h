// The position command.
#pragma once

void uci_position(char* line);
