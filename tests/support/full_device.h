// A test body in a child process where no file can grow past a limit, as on a full device.
#pragma once

#include <cstdint>
#include <functional>

// Runs body in a child process in which no file can grow beyond limit bytes, as on a full device (writes
// past it fail), and expects body to answer true. A limit, unlike /dev/full, also fails writes to files the
// run itself names, such as the result file.
void ExpectOnFullDevice(int64_t limit, const std::function<bool()>& body);
