// Owning handles for the HarfBuzz and fontconfig objects the font service
// keeps, so every early return gives its references back.
#pragma once

#include <fontconfig/fontconfig.h>
#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace fonts {

template <typename T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* p) const {
    if (p) Destroy(p);
  }
};

template <typename T, void (*Destroy)(T*)>
using Handle = std::unique_ptr<T, Deleter<T, Destroy>>;

using Blob = Handle<hb_blob_t, hb_blob_destroy>;
using Face = Handle<hb_face_t, hb_face_destroy>;
using Font = Handle<hb_font_t, hb_font_destroy>;
using Buffer = Handle<hb_buffer_t, hb_buffer_destroy>;
using Set = Handle<hb_set_t, hb_set_destroy>;
using SubsetInput = Handle<hb_subset_input_t, hb_subset_input_destroy>;
using SubsetPlan = Handle<hb_subset_plan_t, hb_subset_plan_destroy>;

using Pattern = Handle<FcPattern, FcPatternDestroy>;
using FontSet = Handle<FcFontSet, FcFontSetDestroy>;
using CharSet = Handle<FcCharSet, FcCharSetDestroy>;
using Config = Handle<FcConfig, FcConfigDestroy>;
using StrList = Handle<FcStrList, FcStrListDone>;
using ObjectSet = Handle<FcObjectSet, FcObjectSetDestroy>;

// A new reference to a shared HarfBuzz object, for a second owner.
inline Face share(const Face& face) { return Face(hb_face_reference(face.get())); }
inline Blob share(const Blob& blob) { return Blob(hb_blob_reference(blob.get())); }

}  // namespace fonts
