// Test set-up of the texture stand-in (TextureStub.cpp): tests that draw
// with their own device textures bind them here.
#pragma once

struct GR_D3DTexture;

// Called for every GR_SetTexture while set (null: bindings are dropped).
using TextureStubBinder = void (*)(int stage, GR_D3DTexture* texture);
void TextureStub_SetBinder(TextureStubBinder binder);
