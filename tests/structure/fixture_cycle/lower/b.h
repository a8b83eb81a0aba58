#pragma once
#include "apart/c.h"
