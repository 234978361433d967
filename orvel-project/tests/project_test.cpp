#include <gtest/gtest.h>

#include "orvel/project.hpp"
