// The material table: everything the evaluation concludes from piece counts.
#pragma once

void material_init();
void material_alloc();
void material_clear();
