#pragma once
// An interactive view without a window, for the command line, the example generator, the tests and
// the benchmarks: a headless OpenGL context of the client size, and over it a view created with
// DISPLAY hidden (a stale DISPLAY would otherwise end the process in freeglut), resized to the
// client area and attached to a document, its own or the caller's. The view's GL objects go while
// the context is still current.

#include <memory>
#include <string>

#include "GlContext.h"
#include "KelvaneDoc.h"
#include "KelvaneView.h"

class IMainFrame;

// How far Start got.
enum class EHeadlessStart { STARTED, NO_CONTEXT, NO_VIEW };

class CHeadlessSession {
public:
    // The view gets a document of its own.
    CHeadlessSession();
    // The view is attached to `document`, which must outlive the session.
    explicit CHeadlessSession(CKelvaneDoc& document);
    ~CHeadlessSession();
    CHeadlessSession(const CHeadlessSession&) = delete;
    CHeadlessSession& operator=(const CHeadlessSession&) = delete;

    // Makes the context (`samples` as CGlContext::Create takes them) and the view, gives the view
    // its main frame when there is one (before the document, which the frame hears of), and
    // attaches the document. Anything but STARTED comes with a reason: the context's, or the
    // view's ShaderError(). Called once.
    EHeadlessStart Start(int clientWidth, int clientHeight, int samples, std::string* error = nullptr,
                         IMainFrame* frame = nullptr);
    bool IsStarted() const { return started_; }

    CGlContext& Context() { return context_; }
    CKelvaneDoc& Doc() { return *doc_; }
    // Only after a Start that got past the context.
    CKelvaneView& View() { return *view_; }

private:
    CGlContext context_;
    std::unique_ptr<CKelvaneDoc> ownDoc_;
    CKelvaneDoc* doc_;
    std::unique_ptr<CKelvaneView> view_;
    bool started_ = false;
};
