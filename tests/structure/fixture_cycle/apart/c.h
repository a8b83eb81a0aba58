#pragma once
#include "upper/a.h"
