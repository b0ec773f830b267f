// The sample project builder lives in sample/ (the build makes the sample project of "make run" with it).
#pragma once

#include "sample/ProjectFixture.h"
