// Named event sources that an object owns and fires with a 32-bit argument. The process-wide sender
// registry is never switched on, so every sender stays unregistered and sending reaches nobody.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class MESSAGE_SENDER : public NEW_VIA_POOL {
public:
    MESSAGE_SENDER(const void* owner, const char* name);
    ~MESSAGE_SENDER();
    MESSAGE_SENDER(const MESSAGE_SENDER&) = delete;
    MESSAGE_SENDER& operator=(const MESSAGE_SENDER&) = delete;

    // Passes argument to the sender's listeners; -1, as there are none.
    int32_t Send(int32_t argument);

    int16_t Slot() const { return slot; }

private:
    int16_t slot;  // entry in the sender registry; -1 while unregistered
};

// The sender registry: off for the life of the process, so it holds no entries.
struct SENDER_TABLE {
    uint8_t enabled;
    int16_t entries;
};
extern const SENDER_TABLE SenderTable;

// The registry's operations; each answers -1 while the registry is off and changes nothing.
int16_t RegisterSender(const void* owner, const char* name);
int16_t UnregisterSender(int16_t slot);
int32_t SendToListeners(int16_t slot, int32_t argument);
