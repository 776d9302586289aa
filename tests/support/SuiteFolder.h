// A test suite's folder of input files: written once by the suite's SetUpTestSuite, shared by its tests and
// removed after the last of them.
#pragma once

#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavorn::test {

// Suite is the fixture that derives from it, so that every suite has a folder of its own.
template <class Suite>
class SuiteFolder : public ::testing::Test {
protected:
    static void TearDownTestSuite() { dir.reset(); }

    static inline std::unique_ptr<TempDir> dir;
};

} // namespace tavorn::test
