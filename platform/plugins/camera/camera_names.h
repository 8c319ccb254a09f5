#pragma once

namespace qv::camera {

// The name under which the camera list offers the image-file source: on a machine without a
// camera the user scans a QR code from a picture file instead of the live picture.
inline constexpr char imageSourceName[] = "image-file";

} // namespace qv::camera
