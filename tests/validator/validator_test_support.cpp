// Helpers of the validator tests.
#include "validator_test_support.h"

#include <expat.h>

#include <algorithm>

#include "include/ravok.h"
#include "validator/populater.h"

namespace {

// Collects expat's callbacks into one flat event list. Expat may split character data over several
// calls, so it builds up in `text` and becomes one CHARACTERS event only when the next start or
// end tag flushes it.
struct XML_CAPTURE {
    std::vector<XML_EVENT> events;
    std::string text;

    // Does nothing on empty text, so two adjacent tags produce no empty CHARACTERS event between
    // them.
    void FlushText() {
        if (!text.empty()) events.push_back({XML_EVENT::CHARACTERS, "", text});
        text.clear();
    }
    static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* capture = static_cast<XML_CAPTURE*>(data);
        capture->FlushText();
        capture->events.push_back({XML_EVENT::START, name, ""});
        // Expat passes attributes as a null-terminated array of alternating names and values,
        // hence the step of two. Each pair becomes an ATTRIBUTE event right after its START.
        for (size_t i = 0; attributes[i] != nullptr; i += 2)
            capture->events.push_back({XML_EVENT::ATTRIBUTE, attributes[i], attributes[i + 1]});
    }
    static void OnEnd(void* data, const XML_Char* name) {
        auto* capture = static_cast<XML_CAPTURE*>(data);
        capture->FlushText();
        capture->events.push_back({XML_EVENT::END, name, ""});
    }
    static void OnText(void* data, const XML_Char* text, int length) {
        static_cast<XML_CAPTURE*>(data)->text.append(text, static_cast<size_t>(length));
    }
};

}  // namespace

std::vector<XML_EVENT> ParseXml(const std::string& xml) {
    XML_CAPTURE capture;
    // The encoding given here is used for the input instead of any encoding declared in the XML
    // text.
    XML_Parser parser = XML_ParserCreate("US-ASCII");
    XML_SetUserData(parser, &capture);
    XML_SetElementHandler(parser, XML_CAPTURE::OnStart, XML_CAPTURE::OnEnd);
    XML_SetCharacterDataHandler(parser, XML_CAPTURE::OnText);
    // The whole text is parsed in one call marked final, so an element left open is reported as an
    // error here.
    const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
    // EXPECT rather than ASSERT: the test goes on with the events captured before the error.
    EXPECT_EQ(status, XML_STATUS_OK) << XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return capture.events;
}

void Replay(KAV_BASE_MEM_DM_POPULATER* populater, const std::vector<XML_EVENT>& events, size_t delivery) {
    bool accepted = false;
    for (const XML_EVENT& event : events) {
        switch (event.kind) {
        case XML_EVENT::START:
            // Remembers whether the populater took the start tag (a non-negative result), because
            // the attributes of a refused element are not delivered.
            accepted = populater->StartElement(event.name.c_str()) >= 0;
            break;
        case XML_EVENT::ATTRIBUTE:
            if (accepted) populater->Attribute(event.name.c_str(), event.value.c_str());
            break;
        case XML_EVENT::CHARACTERS: {
            // A delivery of 0 sends each text whole. For example, a 10-byte text with delivery 4
            // is handed over as 4, 4 and 2 bytes; the last piece is cut by the min below.
            const size_t step = delivery == 0 ? event.value.size() : delivery;
            for (size_t at = 0; at < event.value.size(); at += step) {
                const size_t n = std::min(step, event.value.size() - at);
                populater->Characters(event.value.data() + at, static_cast<int32_t>(n));
            }
            break;
        }
        case XML_EVENT::END:
            populater->EndElement(event.name.c_str());
            break;
        }
    }
}
