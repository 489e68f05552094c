#pragma once

// Common base of file readers.
class CBasicFileReader {
public:
    virtual ~CBasicFileReader() = default;

protected:
    CBasicFileReader() = default;
};
