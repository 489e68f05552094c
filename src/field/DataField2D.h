#pragma once

// Common base of the sampled 2-D fields: the vector fields and the scalar fields.
class CDataField2D {
public:
    virtual ~CDataField2D() = default;

protected:
    CDataField2D() = default;
    CDataField2D(const CDataField2D&) = default;
    CDataField2D& operator=(const CDataField2D&) = default;
};
