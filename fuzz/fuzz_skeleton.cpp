// Reads arbitrary bytes as a skeleton: a 32-bit little-endian JSON length,
// that many bytes of skeleton JSON (cut at the end of the input), and the rest
// as atlas text. What loads is posed through every animation, its bounds are
// tested and its attachments are turned into world vertices and clipped.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonRuntime.h"
#include "fuzz/FuzzSupport.h"

// Returns 0 on every path; input that is too short, or whose atlas or JSON is rejected, leaves
// before anything is posed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size < 4) return 0;
  uint32_t jsonLength = 0;
  std::memcpy(&jsonLength, data, 4);
  const size_t rest = size - 4;
  // With 20 input bytes, rest is 16: a stated length of 10 gives j = 10 and a = 6, while 100 is
  // cut to j = 16 and leaves an empty atlas text.
  const size_t j = jsonLength < rest ? jsonLength : rest;
  const char* json = reinterpret_cast<const char*>(data + 4);
  const char* atlasText = json + j;
  const size_t a = rest - j;

  // Locals are destroyed in reverse order, so the atlas and the skeleton data outlive the skeleton
  // and animation state built on them.
  sk::Atlas atlas;
  std::string error;
  if (!atlas.Read(atlasText, a, "", nullptr, &error)) return 0;
  std::unique_ptr<sk::SkeletonData> skeletonData = sk::ReadSkeletonJson(json, j, &atlas, &error);
  if (!skeletonData) return 0;

  // The parity of the input size picks the axis direction; this global is set anew before each
  // skeleton is built.
  sk::g_YDown = (size & 1) != 0;
  sk::Skeleton skeleton(skeletonData.get());
  for (const auto& skin : skeletonData->skins) skeleton.SetSkinByName(skin->name);
  sk::AnimationStateData stateData(skeletonData.get());
  sk::AnimationState state(&stateData);
  state.listener = [](sk::AnimationState*, int, sk::TrackEntry*, const sk::Event*) {};
  sk::SkeletonBounds bounds;
  sk::Clipper clipper;
  std::vector<float> world;
  // The cap of eight animations, at four steps each, bounds one input to 32 poses.
  for (size_t n = 0; n < skeletonData->animations.size() && n < 8; ++n) {
    const sk::Animation* animation = skeletonData->animations[n].get();
    if (n > 0) stateData.SetMix(skeletonData->animations[n - 1].get(), animation, 0.1f);
    // Even n plays on track 0 and odd n on track 1; n = 0, 1, 4, 5 loop and 2, 3, 6, 7 do not.
    state.SetAnimation(static_cast<int>(n % 2), animation, (n & 2) == 0);
    for (int step = 0; step < 4; ++step) {
      // The deltas add up to 0.27, 0.54, 0.24 and 0.51, so the third step runs time backwards.
      state.Update(step == 2 ? -0.3f : 0.27f);
      state.Apply(skeleton);
      // Must follow Apply: the bounds and vertices below are computed from the bones' world
      // transforms.
      skeleton.UpdateWorldTransform();
      bounds.Update(skeleton, true);
      bounds.ContainsPoint(1.0f, 2.0f);
      bounds.IntersectsSegment(-100.0f, -100.0f, 100.0f, 100.0f);
      for (const int index : skeleton.drawOrder) {
        const sk::Slot& slot = skeleton.slots[static_cast<size_t>(index)];
        const sk::Attachment* att = slot.attachment;
        if (!att) continue;
        if (att->type == sk::AttachmentType::Region) {
          // Four corners, x and y each.
          float v[8];
          static_cast<const sk::RegionAttachment*>(att)->ComputeWorldVertices(
              skeleton.bones[static_cast<size_t>(slot.data->bone)], v);
        } else if (att->type == sk::AttachmentType::Clipping) {
          clipper.Start(skeleton, slot, static_cast<const sk::ClippingAttachment*>(att));
        } else if (att->type == sk::AttachmentType::Mesh) {
          const auto* mesh = static_cast<const sk::MeshAttachment*>(att);
          // The buffer is resized for each attachment, as the call below writes through a bare
          // pointer.
          world.assign(static_cast<size_t>(mesh->worldVerticesLength), 0.0f);
          mesh->ComputeWorldVertices(skeleton, slot, world.data());
          // True only while a clipping attachment met earlier in the draw order is still open.
          if (clipper.IsClipping())
            clipper.ClipTriangles(world.data(), mesh->triangles.data(), static_cast<int>(mesh->triangles.size() / 3),
                                  mesh->uvs.data());
        } else if (att->type == sk::AttachmentType::Point) {
          float x, y;
          const auto* point = static_cast<const sk::PointAttachment*>(att);
          point->ComputeWorldPosition(skeleton.bones[static_cast<size_t>(slot.data->bone)], &x, &y);
          point->ComputeWorldRotation(skeleton.bones[static_cast<size_t>(slot.data->bone)]);
        } else if (att->type == sk::AttachmentType::BoundingBox) {
          const auto* box = static_cast<const sk::VertexAttachment*>(att);
          world.assign(static_cast<size_t>(box->worldVerticesLength), 0.0f);
          box->ComputeWorldVertices(skeleton, slot, world.data());
        }
        // Comes after the slot's own attachment, so a clip ending at this slot still covers it.
        clipper.EndSlot(slot);
      }
      // Closes a clip whose end slot was not reached, so it cannot carry over into the next step.
      clipper.End();
    }
  }
  // Track 1, if used, is left to the state's destructor.
  state.ClearTrack(0);
  skeleton.SetToSetupPose();
  return 0;
}
