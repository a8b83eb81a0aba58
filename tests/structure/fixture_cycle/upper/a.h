#include "lower/b.h"
