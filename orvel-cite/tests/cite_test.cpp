#include <gtest/gtest.h>

#include "orvel/cite.hpp"
