#include <gtest/gtest.h>

#include "orvel/md.hpp"
