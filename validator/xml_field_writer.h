// The schema XML export of a run's record: a record-to-XML writer that owns its XML file and its three
// strategies, and a field writer that writes dates and times in ISO form and value states as biu.
// The export never ends the host: a file that cannot be created or written is reported to the caller.
#pragma once

#include <cstdint>

#include "schema/record_xml_writer.h"

// Fills the walker's field writer, ignore rule (blank fields left out) and name rule ("item", "elemN"),
// and gives them back when destroyed.
class KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER : public MEM_DM_TO_XML_WRITER {
public:
    KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER();
    ~KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER() override;

    void CreateHelpers();
    void DeleteHelpers();
};

// Writes to a file of its own, created anew. The file's failures never end the process: IsOpen says
// whether it could be created, Finish whether everything reached it.
class KAV_MEM_DM_TO_XML_WRITER : public KAV_BASE_STANDARD_MEM_DM_TO_XML_WRITER {
public:
    explicit KAV_MEM_DM_TO_XML_WRITER(const char* path);
    ~KAV_MEM_DM_TO_XML_WRITER() override;

    XML_WRITER* XmlWriter() { return writer; }
    bool IsOpen() const;
    // Closes the file: 0, or -1 when it was never open or a write failed.
    int16_t Finish();
};

class KAV_MEM_DM_TO_XML_FIELD_WRITER : public MEM_DM_TO_XML_FIELD_WRITER {
public:
    KAV_MEM_DM_TO_XML_FIELD_WRITER() = default;
    ~KAV_MEM_DM_TO_XML_FIELD_WRITER() override = default;

    // Dates, times and date-times in ISO form; every other kind as the standard field writer does.
    void WriteField(XML_WRITER* writer, SCHEMA_FIELD* field) override;

    // A value the ISO form cannot express (before year 1 or after 9999, a time outside the day) is written
    // as the field's own text, so that it is never lost silently.
    void WriteDate(XML_WRITER* writer, SCHEMA_FIELD* field);
    void WriteTime(XML_WRITER* writer, SCHEMA_FIELD* field);
    void WriteDateTime(XML_WRITER* writer, SCHEMA_FIELD* field);
    // The value of a field of that type in its ISO form; nothing for a field without a value.
    void WriteIso(XML_WRITER* writer, SCHEMA_FIELD* field, uint16_t type);
};

// Writes record's current values to path as an XML document: 0, or -1 (and no file left behind) when the
// path is null, cannot be created, or a write fails. Takes its objects from pool and gives them back.
int16_t WriteRecordXml(POOL* pool, SCHEMA_FIELD* root, const char* path);
