// Reading a glTF file's materials beyond their factors: base-colour textures with their images
// (decoded by tinygltf's stb_image) and samplers, alpha modes; and what the file has that the
// reader leaves aside, said in notes or, for a required extension, refusing the file.
#include "engine/assets/gltf_read.h"

#include <algorithm>
#include <sstream>

namespace ud::gltf {

// Checks neither i nor c, so callers must stay within count and components. Only a null base is
// handled, reading as zero.
float Elements::get(size_t i, int c) const {
  if (!base) return 0;
  // With stride 16 and float components, element 2's component 1 starts at byte 2 * 16 + 1 * 4 =
  // 36. The stride may leave values unaligned, hence the memcpy calls below.
  const unsigned char* p = base + i * stride + static_cast<size_t>(c * component_size(component_type));
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    // Normalized bytes map 0..255 to 0..1, so 51 gives 0.2; otherwise the plain number is
    // returned.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0f : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      auto v = static_cast<int8_t>(p[0]);
      // The signed range reaches one further below zero than above: -128 / 127 is about -1.008, so
      // it is clamped to -1. The 16-bit case does the same for -32768.
      return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    default: {  // UNSIGNED_INT
      uint32_t v;
      std::memcpy(&v, p, 4);
      // A float holds whole numbers exactly only up to 2^24, so 16777217 comes back as 16777216.
      // Indices go through get_index instead, which never passes through a float.
      return static_cast<float>(v);
    }
  }
}

uint32_t Elements::get_index(size_t i) const {
  if (!base) return 0;
  const unsigned char* p = base + i * stride;
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    // Every type other than the two above is read as four bytes, so callers must let only unsigned
    // component types get this far.
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// Required extensions are tried first and fail throws, so a refused file names the first of them
// and adds no notes from here.
void check_extensions(const tinygltf::Model& g, Notes& notes) {
  // No extension is read yet: a required one means the file cannot be drawn as meant.
  for (const std::string& e : g.extensionsRequired) fail("requires the extension " + e + ", which is not supported");
  for (const std::string& e : g.extensionsUsed) notes.add("uses the extension " + e + ", which is ignored");
}

// Splitting into lines lets Notes drop repeats one by one. Trailing spaces and carriage returns
// are cut first, or the same warning with different endings would count as two.
void add_loader_warnings(const std::string& warn, Notes& notes) {
  std::istringstream lines(warn);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) notes.add(line);
  }
}

namespace {

// The default case needs no return, since fail never returns.
TextureSampler::Wrap wrap(int mode, const std::string& where) {
  switch (mode) {
    case TINYGLTF_TEXTURE_WRAP_REPEAT: return TextureSampler::Wrap::Repeat;
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return TextureSampler::Wrap::ClampToEdge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return TextureSampler::Wrap::MirroredRepeat;
    default: fail(where + ": wrap mode " + std::to_string(mode) + " is not one glTF allows");
  }
}

TextureSampler sampler(const tinygltf::Model& g, int index, const std::string& where) {
  TextureSampler out;  // glTF's default: repeat, and filtering left to us: smooth, with mipmaps
  // A negative index means the texture names no sampler, which glTF allows.
  if (index < 0) return out;
  check_index(index, g.samplers.size(), "sampler", where);
  const tinygltf::Sampler& s = g.samplers[static_cast<size_t>(index)];
  // Errors from here on name the sampler, not the texture, because several textures may share it.
  const std::string at = "sampler " + std::to_string(index);
  out.wrap_s = wrap(s.wrapS, at);
  out.wrap_t = wrap(s.wrapT, at);
  // tinygltf gives -1 for a filter the file leaves out; for magnification that means Linear here.
  switch (s.magFilter) {
    case -1:
    case TINYGLTF_TEXTURE_FILTER_LINEAR: out.mag_filter = TextureSampler::Filter::Linear; break;
    case TINYGLTF_TEXTURE_FILTER_NEAREST: out.mag_filter = TextureSampler::Filter::Nearest; break;
    default: fail(at + ": magFilter " + std::to_string(s.magFilter) + " is not one glTF allows");
  }
  // Only the two plain filters turn mipmaps off. The four mipmap ones leave that flag at its
  // default, and -1 leaves both fields alone.
  switch (s.minFilter) {
    case -1: break;
    case TINYGLTF_TEXTURE_FILTER_NEAREST: out.min_filter = TextureSampler::Filter::Nearest, out.mipmaps = false; break;
    case TINYGLTF_TEXTURE_FILTER_LINEAR: out.min_filter = TextureSampler::Filter::Linear, out.mipmaps = false; break;
    // The filter between mip levels follows the one within a level: close enough for a phone.
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR: out.min_filter = TextureSampler::Filter::Nearest; break;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR: out.min_filter = TextureSampler::Filter::Linear; break;
    default: fail(at + ": minFilter " + std::to_string(s.minFilter) + " is not one glTF allows");
  }
  return out;
}

std::shared_ptr<const TextureImage> image(const tinygltf::Image& i, int index) {
  const std::string at = "image " + std::to_string(index);
  if (i.image.empty() || i.width < 1 || i.height < 1)
    fail(at + " was not decoded (a .glb's images must be PNG or JPEG in its own buffer)");
  // Widened before multiplying, so large dimensions do not overflow an int.
  const size_t texels = static_cast<size_t>(i.width) * static_cast<size_t>(i.height);
  // Any depth but 16 counts as one byte here; those that are not 8 are refused just below.
  const int bytes = i.bits == 16 ? 2 : 1;
  // The exact size test is what keeps the copying below in range: a 2 by 2 image must have 16
  // bytes at 8 bits or 32 at 16 bits.
  if (i.component != 4 || (i.bits != 8 && i.bits != 16) ||
      i.image.size() != texels * 4 * static_cast<size_t>(bytes))
    fail(at + " has a pixel layout the reader does not take");
  auto out = std::make_shared<TextureImage>();
  out->name = i.name;
  out->width = i.width;
  out->height = i.height;
  if (bytes == 1) {
    out->rgba = i.image;
  } else {
    // 16 bits a channel: the high byte of each (stb gives them in the machine's order).
    out->rgba.resize(texels * 4);
    // Truncates and does not round: 0x80FF becomes 0x80.
    for (size_t k = 0; k < texels * 4; ++k) {
      uint16_t v;
      std::memcpy(&v, i.image.data() + 2 * k, 2);
      out->rgba[k] = static_cast<uint8_t>(v >> 8);
    }
  }
  return out;
}

}  // namespace

// The result has one entry per glTF texture in file order, so a material's texture index can be
// used on it directly. That is why an unreadable texture fails and is not skipped.
std::vector<std::shared_ptr<const Texture>> read_textures(const tinygltf::Model& g) {
  // Filled on first use, by image index: textures that share an image share one decoded copy, and
  // an image no texture names is never converted or checked.
  std::vector<std::shared_ptr<const TextureImage>> images(g.images.size());
  std::vector<std::shared_ptr<const Texture>> out;
  for (size_t t = 0; t < g.textures.size(); ++t) {
    const tinygltf::Texture& gt = g.textures[t];
    const std::string where = "texture " + num(t);
    // Caught ahead of check_index, which would report it as image -1 not existing.
    if (gt.source < 0) fail(where + " has no image the reader can decode");
    check_index(gt.source, g.images.size(), "image", where);
    auto& img = images[static_cast<size_t>(gt.source)];
    if (!img) img = image(g.images[static_cast<size_t>(gt.source)], gt.source);
    auto texture = std::make_shared<Texture>();
    texture->image = img;
    texture->sampler = sampler(g, gt.sampler, where);
    out.push_back(std::move(texture));
  }
  return out;
}

// Works on a material whose base_color is already filled in: the opaque case overwrites its alpha,
// and setting the colour afterwards would undo that.
void read_material_rest(const tinygltf::Material& m, int index, const std::vector<std::shared_ptr<const Texture>>& textures,
                        Material& out, Notes& notes) {
  const std::string where = "material " + std::to_string(index);
  if (m.alphaMode == "MASK") {
    out.alpha_mode = AlphaMode::Mask;
    out.alpha_cutoff = static_cast<float>(m.alphaCutoff);
    // Written as a negated comparison so that NaN is refused too. A cutoff above 1 passes.
    if (!(out.alpha_cutoff >= 0)) fail(where + ": alphaCutoff must be at least 0");
  } else if (m.alphaMode == "BLEND") {
    out.alpha_mode = AlphaMode::Blend;
  } else if (m.alphaMode == "OPAQUE" || m.alphaMode.empty()) {
    // An absent mode counts as opaque, which is glTF's default.
    out.alpha_mode = AlphaMode::Opaque;
    out.base_color.a = 1;  // glTF: an opaque surface's alpha is ignored
  } else {
    fail(where + ": alphaMode \"" + m.alphaMode + "\" is not OPAQUE, MASK or BLEND");
  }
  const tinygltf::TextureInfo& base = m.pbrMetallicRoughness.baseColorTexture;
  if (base.index >= 0) {
    // The list must be the one read_textures made from the same file, or the index would point at
    // the wrong texture.
    check_index(base.index, textures.size(), "texture", where + " baseColorTexture");
    // A texture on another coordinate set is left out with a note, and the material keeps its base
    // colour alone.
    if (base.texCoord != 0)
      notes.add("base-colour textures on TEXCOORD_" + std::to_string(base.texCoord) + " are ignored");
    else
      out.base_color_texture = textures[static_cast<size_t>(base.index)];
  }
  // These notes leave out the material's number on purpose of sharing one text: Notes keeps each
  // line once, so ten materials with normal maps give a single note.
  if (m.pbrMetallicRoughness.metallicRoughnessTexture.index >= 0)
    notes.add("metallic-roughness textures are ignored");
  if (m.normalTexture.index >= 0) notes.add("normal textures are ignored");
  if (m.occlusionTexture.index >= 0) notes.add("occlusion textures are ignored");
  if (m.emissiveTexture.index >= 0) notes.add("emissive textures are ignored");
}

}  // namespace ud::gltf
