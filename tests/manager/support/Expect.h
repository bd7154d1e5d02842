#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace kavro::manager::test
{
// Fails unless the action raises a runtime error with exactly this message.
inline void expectRuntimeError(const std::function<void()>& action, const std::string& message)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(error.what(), message);
    }
}
} // namespace kavro::manager::test
