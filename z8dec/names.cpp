// Placeholder until the naming tables land.
#include "z8dec.hpp"
