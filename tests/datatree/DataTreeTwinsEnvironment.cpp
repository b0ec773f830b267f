// The data tree and its items make their automation twins in these tests as they do in the program, where the
// application object sets the makers when it starts.
#include "automation/uDataTreeAuto.h"

#include <gtest/gtest.h>

namespace {
class TDataTreeTwinsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { RegisterDataTreeTwins(); }
};

::testing::Environment *const DataTreeTwinsEnvironment =
    ::testing::AddGlobalTestEnvironment(new TDataTreeTwinsEnvironment);
} // namespace
