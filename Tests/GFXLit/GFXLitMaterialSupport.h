/*
 * Gives each test a device that is ready for a material draw, so that a test need only change what
 * it is about. SetUp builds the resources on top of the base fixture and places them in the
 * device's inputs; TearDown undoes this in the opposite order. References are counted by hand: the
 * fixture keeps one to the material and each texture, and whatever it also stores in the inputs
 * needs a second one.
 */
#pragma once

#include "GFXLitTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace GFXLitTestSupport {

// A material and three small textures (effect maps 0 and 1, a lightmap) on the recording
// device; one triangle as the geometry of the draw.
class MaterialDrawTest : public LitDeviceTest {
protected:
    // A failed ASSERT leaves SetUp early, and GoogleTest still calls TearDown, so the members
    // start as null and are checked there.
    void SetUp() override
    {
        LitDeviceTest::SetUp();
        material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        ASSERT_NE(material, nullptr);
        map0 = MakeTexture(false);
        map1 = MakeTexture(false);
        lightmap = MakeTexture(false);
        ASSERT_NE(map0, nullptr);
        ASSERT_NE(map1, nullptr);
        ASSERT_NE(lightmap, nullptr);
        material->SetEffectMap0Texture(map0);
        material->SetEffectMap1Texture(map1);
        // One reference is for the inputs and one for the fixture, matching the two releases in
        // TearDown.
        material->AddRef();
        device->inputs.pMaterial = material;
        GFXVertexBuffer* triangle = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 3);
        ASSERT_NE(triangle, nullptr);
        device->SetVertexBuffer(triangle);
        triangle->Release();
        device->SetDepthTestAndWrite(true, true);
        device->UpdateTime();
    }
    void TearDown() override
    {
        // The inputs must let go of their references while the device still exists, hence before
        // the base TearDown.
        device->ReleaseInputs();
        for (GFXTexture* t : {map0, map1, lightmap})
            if (t != nullptr)
                t->Release();
        if (material != nullptr)
            material->Release();
        LitDeviceTest::TearDown();
    }

    // A blank texture of one level, or a grey one with its full chain of levels.
    static GFXTexture* MakeTexture(bool alpha, u16 size = 4, bool mipmapped = false)
    {
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        if (texture == nullptr)
            return nullptr;
        bool made;
        if (mipmapped) {
            // Three bytes a pixel for the top level: a size of 4 needs 4 * 4 * 3 = 48.
            std::vector<u8> pixels(size * size * 3, 128);
            made = texture->CreateRGB(size, size, 1, GFXTexture::kPlain, 0, 0, pixels.data(), u32(pixels.size()),
                                      GFXTexture::PackSource(1, 0));
        } else {
            made = alpha ? texture->CreateRGBA(size, size, 1, GFXTexture::kPlain, 0, 0, nullptr, 0, 0)
                         : texture->CreateRGB(size, size, 1, GFXTexture::kPlain, 0, 0, nullptr, 0, 0);
        }
        if (!made) {
            texture->Release();
            return nullptr;
        }
        return texture;
    }

    // The draw's lightmap: texture and a coordinate buffer, static lighting mode 3.
    void UseLightmap()
    {
        material->SetStaticLighting(true);
        material->SetStaticLightingMode(3);
        // The texture needs an extra reference because the fixture releases its own. The
        // coordinate buffer below is created straight into the inputs, which become its sole
        // owner.
        lightmap->AddRef();
        device->inputs.pLightMapTexture = lightmap;
        device->inputs.pLightMapUVBuffer = GFXVertexBuffer::Create(7, GFXVertexBuffer::kUsageStatic, 0, 3);
    }

    GFXMaterial* material = nullptr;
    GFXTexture* map0 = nullptr;
    GFXTexture* map1 = nullptr;
    GFXTexture* lightmap = nullptr;
};

} // namespace GFXLitTestSupport
