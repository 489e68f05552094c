#include "HeadlessSession.h"

#include "MainFrameInterface.h"

CHeadlessSession::CHeadlessSession() : ownDoc_(std::make_unique<CKelvaneDoc>()), doc_(ownDoc_.get()) {}

CHeadlessSession::CHeadlessSession(CKelvaneDoc& document) : doc_(&document) {}

CHeadlessSession::~CHeadlessSession() {
    if (view_ != nullptr && context_.IsValid() && context_.MakeCurrent()) view_->Destroy();
    // The view detaches itself from the document, so it goes first.
    view_.reset();
    context_.Destroy();
}

EHeadlessStart CHeadlessSession::Start(int clientWidth, int clientHeight, int samples, std::string* error,
                                       IMainFrame* frame) {
    if (!context_.Create(clientWidth, clientHeight, samples, error)) return EHeadlessStart::NO_CONTEXT;
    view_ = std::make_unique<CKelvaneView>();
    {
        // Headless pictures leave out the axis strips, the only place freeglut's fonts are used.
        const CHiddenDisplay noFonts;
        view_->Create();
    }
    if (!view_->IsCreated()) {
        if (error != nullptr) *error = view_->ShaderError();
        return EHeadlessStart::NO_VIEW;
    }
    view_->Resize(clientWidth, clientHeight);
    if (frame != nullptr) view_->SetMainFrame(frame);
    view_->AttachDocument(doc_);
    started_ = true;
    return EHeadlessStart::STARTED;
}
