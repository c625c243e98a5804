// A test whose files live in a folder of its own below $TMPDIR (or /tmp), removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/unlock-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        top_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(top_); }

    std::string top_;
};
