// Drawing the world into a picture instead of the screen: a framebuffer of its own, read back
// and averaged down, for the pictures of models the tools and the game take.
#pragma once

#include "platform/engine.h"
#include "platform/picture.h"

namespace ud {

class WorldRenderer;

/// Draws `engine`'s world through `world` (its first live camera, which takes its aspect from
/// engine.display(): set that to the framebuffer's size, width and height times `supersample`)
/// into a framebuffer of its own over `background`, and averages each supersample x supersample
/// block into one pixel. The caller's framebuffer, viewport and clear colour are left as they
/// were. Needs a current GL context; the reason says what the driver refused.
Result<Picture> render_world_offscreen(Engine& engine, WorldRenderer& world, int width, int height, int supersample,
                                       Color background);

/// The largest framebuffer side the current context takes, in pixels.
int largest_offscreen_side();

}  // namespace ud
