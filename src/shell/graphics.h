// Whether the web view's drawing can use a graphics processor.
#pragma once

namespace shell {

// True when `dri_dir` (normally "/dev/dri") holds a render node ("renderD…"),
// the device through which a graphics processor draws. Without one, OpenGL
// falls back to a software rasterizer, and composited drawing through it costs
// more processor time and memory than drawing without compositing.
bool has_render_node(const char* dri_dir);

}  // namespace shell
