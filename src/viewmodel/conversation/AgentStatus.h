#pragma once

#include <cstddef>

// What the assistant of one conversation entry is doing.
enum class AgentStatus {
    generating, // working, its text not started yet; the dot counter runs only now
    listening, // idle: the initial state, and the state after typing ends
    printing, // its text is being typed out
};

// Hashes the case's position (0 to 2) as an integer.
size_t qHash(AgentStatus status, size_t seed = 0);
