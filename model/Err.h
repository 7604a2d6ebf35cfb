#pragma once

#include <exception>
#include <string>

// The program's exception: only a message, which the command that started the
// work shows in a message box.
class Err : public std::exception {
public:
    explicit Err(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};
