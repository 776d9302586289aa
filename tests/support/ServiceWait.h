// Waiting for a background service from a test thread: results and progress arrive on the worker's time.
#pragma once

#include <chrono>
#include <thread>

namespace tavorn::test {

// Polls service until a result arrives in result or the timeout passes.
template <class Service, class Result>
bool waitForResult(Service& service, Result& result, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (service.poll(result))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Tests condition every 200 us until it holds or the timeout passes.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace tavorn::test
