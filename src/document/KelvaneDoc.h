#pragma once
// The single document: the open flow field (possibly none), the ordered list of top-level drawing
// objects (first drawn first: the bottom of the stacking order; children are not in it, but for
// those the SVG import keeps in both places, which are still written once, under their parent), the
// current frame, and whether the illustration changed since it was opened or saved. It knows its
// view only through IDocumentView and needs no toolkit.

#include <memory>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"
#include "FlowSource.h"
#include "DrawingObject.h"
#include "UndoHistory.h"

// What the document tells its view; all calls are synchronous.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    // A new, empty illustration over the same field: clear the selection, show the whole domain,
    // refresh the status texts.
    virtual void OnNewIllustration() = 0;
    // A new field is open: take its domain, point at the object list, refresh, recompute.
    virtual void OnFieldReset() = 0;
    virtual void OnFrameChanged() = 0;
    virtual void OnSvgLoaded() = 0;
    // The object list changed (the object browser rebuilds its rows).
    virtual void OnObjectsChanged(const ObjectList& objects) = 0;
};

class CKelvaneDoc {
public:
    // The framework's document strings: name, filter, extension and type of AmiraMesh files.
    static constexpr const char* kDocName = "Mesh";
    static constexpr const char* kFilter = "Amira Mesh (*.am)";
    // Every flow file the readers take, for the Open dialog.
    static constexpr const char* kFlowFilter = "Flow fields (*.am *.nc *.nc4 *.cdf *.vti *.pvd *.vtk)";
    static constexpr const char* kExtension = ".am";
    static constexpr const char* kFileType = "Amira.Mesh";

    CKelvaneDoc() = default;
    ~CKelvaneDoc();
    CKelvaneDoc(const CKelvaneDoc&) = delete;
    CKelvaneDoc& operator=(const CKelvaneDoc&) = delete;

    void SetView(IDocumentView* view) { view_ = view; }
    IDocumentView* GetView() const { return view_; }

    // Empties the illustration and keeps the field.
    bool OnNewDocument();
    // Opens an AmiraMesh file: the new field replaces the open one and the illustration is emptied.
    // A file the reader refuses changes nothing (field, frame, objects, path, modified and
    // field-changed flags stay, the view is told nothing), and `error` says why in a sentence that
    // can be shown.
    bool OnOpenDocument(const std::string& path, std::string* error = nullptr);
    // As OnOpenDocument for any flow file (AmiraMesh, NetCDF, VTK image data), with the user's choice
    // of velocity variables and level; a file whose velocity must be chosen fails with kind
    // NEEDS_CHOICE and the candidates. The choice is kept for ReloadField.
    bool OpenField(const std::string& path, const SFlowOptions& options, SFlowReadError* error);
    // Reads the open field's file again whole, as OnOpenDocument does (for a file changed on disk
    // while mapped). On success the new field replaces the old one; the objects stay, the frame stays
    // (the last one when the new field has fewer), the field-changed flag is set and the view told
    // OnFieldReset. On failure (no field open, a file the reader refuses) nothing changes and `error`
    // says why.
    bool ReloadField(std::string* error = nullptr);
    // Advances to the next frame (at most the last) and tells the view, even at the last frame.
    void StepFrame();
    // Sets the frame when it is below the frame count; tells the view in either case.
    void SetFrame(unsigned frame);

    CAmiraVectorField2D* GetField() { return field_.get(); }
    const CAmiraVectorField2D* GetField() const { return field_.get(); }
    // The file the open field was read from (empty for an installed field).
    const std::string& GetFieldPath() const { return fieldPath_; }
    // What the open field was read as (format, variables, units converted).
    const SFlowSource& GetFieldSource() const { return fieldSource_; }
    // Installs a field (tests, generated flows); the illustration is kept.
    void SetField(std::unique_ptr<CAmiraVectorField2D> field);

    ObjectList& Objects() { return objects_; }
    const ObjectList& Objects() const { return objects_; }
    // Tells the view the list changed.
    void NotifyObjectsChanged();

    // Set when a field was opened or the frame set; the render view clears it when it has
    // recomputed its field display.
    bool IsFieldChanged() const { return fieldChanged_; }
    void SetFieldChanged(bool changed) { fieldChanged_ = changed; }
    // Set while an SVG file is imported: frame changes then recompute nothing.
    bool IsSvgLoading() const { return svgLoading_; }
    void SetSvgLoading(bool loading) { svgLoading_ = loading; }

    // Changed by the user since it was opened, created or saved. Clearing the flag (a save) also
    // marks the present as the saved state of the history, so that undoing or redoing back to it
    // clears the flag again (FollowHistory).
    bool IsModified() const { return modified_; }
    void SetModified(bool modified = true) {
        modified_ = modified;
        if (!modified) history_.MarkSaved();
    }
    // After an undo or redo: modified unless the history stands where the illustration was saved.
    void FollowHistory() { modified_ = !history_.IsAtSaved(); }

    // The steps the user can undo and redo. Opening a field and New clear it (as does the view's
    // opening of an SVG file).
    CUndoHistory& History() { return history_; }
    const CUndoHistory& History() const { return history_; }

    // The path of the illustration last opened or saved, and its title (file name) for dialogs.
    const std::string& GetPathName() const { return pathName_; }
    void SetPathName(const std::string& path) { pathName_ = path; }
    std::string GetTitle() const;

private:
    ObjectList objects_;
    std::unique_ptr<CAmiraVectorField2D> field_;
    // The file the open field was read from; empty for an installed one.
    std::string fieldPath_;
    SFlowOptions fieldOptions_;
    SFlowSource fieldSource_;
    bool fieldChanged_ = false;
    bool svgLoading_ = false;
    bool modified_ = false;
    CUndoHistory history_;
    std::string pathName_;
    IDocumentView* view_ = nullptr;
};
