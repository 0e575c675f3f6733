// Placeholder material table until the evaluation lands.
#include "eval/material.h"
void material_init() {}
void material_alloc() {}
void material_clear() {}
