// The world's environment, its ambience bed and the border walls round the map.
#include "greybox/greybox_main.h"

void GreyboxMain::_environment() {}
void GreyboxMain::_ambience() {}
void GreyboxMain::_border_walls() {}
