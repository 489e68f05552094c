#include "KelvaneDoc.h"

#include <algorithm>

#include "FlowFile.h"

CKelvaneDoc::~CKelvaneDoc() {
    // Objects go before the field whose mapping their points may have come from.
    objects_.clear();
    history_.Clear();
    field_.reset();
}

bool CKelvaneDoc::OnNewDocument() {
    objects_.clear();
    history_.Clear();
    modified_ = false;
    if (view_ != nullptr) {
        view_->OnObjectsChanged(objects_);
        view_->OnNewIllustration();
    }
    return true;
}

bool CKelvaneDoc::OnOpenDocument(const std::string& path, std::string* error) {
    SFlowReadError why;
    const bool ok = OpenField(path, SFlowOptions{}, &why);
    if (!ok && error != nullptr) *error = why.reason;
    return ok;
}

bool CKelvaneDoc::OpenField(const std::string& path, const SFlowOptions& options, SFlowReadError* error) {
    // The new field is read whole before anything of the open one is let go, so that a refused file
    // leaves the user's field, frame and illustration as they were.
    auto field = std::make_unique<CAmiraVectorField2D>();
    SFlowSource source;
    if (!LoadFlowFile(path, options, field.get(), &source, error)) return false;
    // Objects go before the field whose mapping their points may have come from.
    objects_.clear();
    history_.Clear();
    field_ = std::move(field);
    fieldPath_ = path;
    fieldOptions_ = options;
    fieldSource_ = std::move(source);
    modified_ = false;
    pathName_ = path;
    if (view_ != nullptr) view_->OnFieldReset();
    fieldChanged_ = true;
    return true;
}

bool CKelvaneDoc::ReloadField(std::string* error) {
    if (field_ == nullptr || fieldPath_.empty()) {
        if (error != nullptr) *error = field_ == nullptr ? "no field is open" : "the field was not read from a file";
        return false;
    }
    // Read whole into a new field first: a file that no longer reads leaves the old field (whose
    // mapping may now show zeros) and everything else as they were.
    auto field = std::make_unique<CAmiraVectorField2D>();
    SFlowSource source;
    SFlowReadError why;
    if (!LoadFlowFile(fieldPath_, fieldOptions_, field.get(), &source, &why)) {
        if (error != nullptr) *error = why.reason;
        return false;
    }
    fieldSource_ = std::move(source);
    const unsigned frame = field_->GetCurrentFrame();
    field->SetCurrentFrame(std::min(frame, field->GetLastFrame()));
    field_ = std::move(field);
    fieldChanged_ = true;
    if (view_ != nullptr) view_->OnFieldReset();
    return true;
}

void CKelvaneDoc::SetField(std::unique_ptr<CAmiraVectorField2D> field) {
    field_ = std::move(field);
    fieldPath_.clear();
    fieldOptions_ = SFlowOptions{};
    fieldSource_ = SFlowSource{};
    fieldChanged_ = true;
    if (view_ != nullptr && field_ != nullptr) view_->OnFieldReset();
}

void CKelvaneDoc::StepFrame() {
    if (field_ == nullptr) return;
    const unsigned next = field_->GetCurrentFrame() + 1;
    fieldChanged_ = true;
    field_->SetCurrentFrame(next <= field_->GetLastFrame() ? next : field_->GetLastFrame());
    if (view_ != nullptr) view_->OnFrameChanged();
}

void CKelvaneDoc::SetFrame(unsigned frame) {
    fieldChanged_ = true;
    if (field_ != nullptr) field_->SetCurrentFrame(frame);  // ignores frames at or beyond the count
    if (view_ != nullptr) view_->OnFrameChanged();
}

void CKelvaneDoc::NotifyObjectsChanged() {
    if (view_ != nullptr) view_->OnObjectsChanged(objects_);
}

std::string CKelvaneDoc::GetTitle() const {
    const std::size_t slash = pathName_.find_last_of('/');
    return slash == std::string::npos ? pathName_ : pathName_.substr(slash + 1);
}
