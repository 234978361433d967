#include <gtest/gtest.h>

#include "orvel/lint.hpp"
