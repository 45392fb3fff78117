// Helpers of the validator tests: XML texts parsed with expat into the populater's events, with the
// character data handed over in deliveries of a chosen size.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editions/edition.h"
#include "support/library_test.h"
#include "support/stored_messages.h"

class KAV_BASE_MEM_DM_POPULATER;

// One element event of an XML text.
struct XML_EVENT {
    enum KIND { START, ATTRIBUTE, CHARACTERS, END } kind;
    std::string name;   // element or attribute name
    std::string value;  // attribute value, or the whole character data up to the next tag
};

// The events of an XML text, character data between two tags joined into one event; fails the test when
// expat refuses the text.
std::vector<XML_EVENT> ParseXml(const std::string& xml);

// Feeds events to the populater as the record reader does: attributes only after an accepted start tag,
// character data in deliveries of at most `delivery` bytes (0: each text in one delivery).
void Replay(KAV_BASE_MEM_DM_POPULATER* populater, const std::vector<XML_EVENT>& events, size_t delivery = 0);
