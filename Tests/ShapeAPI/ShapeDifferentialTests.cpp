// Every shape function of the materials, maps, masks, options, skeleton and curve rows, run as the
// script call and, on fresh objects, as the native call with the same arguments: both leave the
// same results and the same state behind. The deprecated rows, which have no native, run as
// scripts alone.
#include "ShapeAPITestsSupport.h"
#include "../NativeAPI/ObjectTwinsSupport.h"

#include <cstdio>

using namespace ShapeAPITestsSupport;

namespace {

// Arguments are Lua expressions over s, k, f, b, n and u.
using Case = TwinCallSupport::ObjectTwinCase;

// Joins values with commas in the shape the expected strings use, so Numbers({0, 5}) gives "0,5"
// and an empty list gives an empty string. The joint rows use it to put stored float members next
// to their expected text.
std::string Numbers(std::initializer_list<double> values)
{
    std::string text;
    char number[32];
    for (double value : values) {
        // %g keeps six significant digits and drops trailing zeros: 127/255 prints as 0.498039 and
        // 2.0 as 2. Expected strings have to be written to that precision. The longest %g result
        // for a double is well under 32 characters, so the buffer does not cut a value short.
        std::snprintf(number, sizeof(number), "%g", value);
        // The separator depends on whether text is still empty, so the first value gets no leading
        // comma.
        text += (text.empty() ? "" : ",") + std::string(number);
    }
    return text;
}

// Adds readers of native state to the twin runner. The row lambdas capture this and fetch the
// instance or joint through these helpers when they run, not when the table is built, because the
// objects change from run to run.
class ShapeTwins : public TwinCallSupport::ObjectTwins<ShapeAPITest> {
protected:
    // Counts the override records of the instance. Many rows expect 0 here to show that a refused
    // call allocated nothing, which a getter alone cannot show, since it also answers with
    // defaults when there is no record.
    std::string RecordCount() { return std::to_string(Instance().GetOverriddenParamsCount()); }
    // Finds a joint by the CRC-32 of its name, seeded with 0, and returns a reference into the
    // skinning data of the skinned object. The reference shows what an override call stored, even
    // where the pose does not change.
    const GFXSkinningData::Joint& Joint(const char* name)
    {
        GFXSkinningData* data = Skinning(skinned);
        // The index goes straight into GetJoint with no test for a failed lookup, so pass only
        // names the skeleton has, in their exact case. The rows here use just "Head".
        return data->GetJoint(skeleton->FindJointIndex(Crc32::ComputeString(name, 0)));
    }
};

// Subset 0 starts with Wood and is the one material entry, though the mesh has three subsets.
// Setting subset 5 therefore grows the list to 5 + 1 = 6 entries, and those in the gap read as
// empty names. An unknown material name keeps the present one, while an empty name or nil clears
// it. Name comparison is exact, so both 'wood' and the prefix 'Woo' fail against Wood.
TEST_F(ShapeTwins, SubsetMaterialsComparisonAndCulling)
{
    // A row holds the function, its arguments, the expected text, an optional script expression
    // evaluated after the call, and an optional lambda reading native state. The expected text has
    // up to three parts split by bars: the results of the call, the values of the expression, and
    // the lambda's string. So "|'',''|6" means no results, two empty names and a count of 6, and
    // "||0" means only the lambda is checked. An empty expected text says the call returns
    // nothing, as with the mesh-wide setter on b.
    Check({
        {"shape.setMeshSubsetMaterial", "s, 1, 'Wood'", "|'Wood'", "shape.getMeshSubsetMaterialName(s, 1)"},
        {"shape.setMeshSubsetMaterial", "s, 0, ''", "|''", "shape.getMeshSubsetMaterialName(s, 0)"},
        {"shape.setMeshSubsetMaterial", "s, 0, 'Nowhere'", "|'Wood'", "shape.getMeshSubsetMaterialName(s, 0)"},
        {"shape.setMeshSubsetMaterial", "s, 5, 'Wood'", "|'',''|6", "shape.getMeshSubsetMaterialName(s, 4), "
                                                                   "shape.getMeshSubsetMaterialName(s, 3)",
         [this] { return std::to_string(Instance().GetMaterialCount()); }},
        // At the subset index limit nothing grows.
        {"shape.setMeshSubsetMaterial", "s, 256, 'Wood'", "|''|1", "shape.getMeshSubsetMaterialName(s, 256)",
         [this] { return std::to_string(Instance().GetMaterialCount()); }},
        {"shape.getMeshSubsetMaterialName", "s, 0", "'Wood'"},
        {"shape.getMeshSubsetMaterialName", "s, 9", "''"},
        {"shape.getMeshSubsetMaterialName", "n, 0", "''"},
        {"shape.setMeshMaterial", "s, 'Folder/Metal'", "|'Folder/Metal','Folder/Metal','Folder/Metal'",
         "shape.getMeshSubsetMaterialName(s, 0), shape.getMeshSubsetMaterialName(s, 1), shape.getMeshSubsetMaterialName(s, 2)"},
        {"shape.setMeshMaterial", "s, nil", "|''", "shape.getMeshSubsetMaterialName(s, 0)"},
        {"shape.setMeshMaterial", "b, 'Wood'", ""},
        {"shape.compareMeshSubsetMaterial", "s, 0, 'Wood'", "true"},
        {"shape.compareMeshSubsetMaterial", "s, 0, 'wood'", "false"},
        {"shape.compareMeshSubsetMaterial", "s, 0, 'Woo'", "false"},
        {"shape.compareMeshSubsetMaterial", "s, 1, 'Wood'", "false"},
        {"shape.compareMeshSubsetMaterial", "n, 0, 'Wood'", "false"},
        // Subsets without vertex buffer cannot be culled: no culling tree is made.
        {"shape.enableMeshFrustumCulling", "s, true", "||0", "",
         [this] { return std::to_string(Instance().GetStateFlags() & GFXMeshInstance::kStateCullingBuffers); }},
        {"shape.enableMeshFrustumCulling", "s, false", "||0", "",
         [this] { return std::to_string(Instance().GetStateFlags() & GFXMeshInstance::kStateCullingBuffers); }},
    });
}

TEST_F(ShapeTwins, ColourAndValueOverrides)
{
    // Lua cuts a call to one value unless it is last in an expression list. In
    // "|0,0.2,0.4,0.6,0.8|8" the leading 0 is thus only the red of subset 6, followed by all four
    // values of subset 7, and 8 is the record count, 7 + 1. Defaults without a record also differ
    // by getter and object: opacity reads 1,0, while shininess reads 0,0 for s but 1,0 for b.
    Check({
        {"shape.overrideMeshSubsetMaterialDiffuse", "s, 1, 1, 0.5, 0, 1", "|1,0.498039,0,1",
         "shape.getMeshSubsetMaterialDiffuseOverride(s, 1)"},
        // Components clamp to 0..1 before they become bytes; a factor byte of 0 is off.
        {"shape.overrideMeshSubsetMaterialEmissive", "s, 0, 1.5, 200, -1, -1", "|1,1,0,0",
         "shape.getMeshSubsetMaterialEmissiveOverride(s, 0)"},
        // Records are made up to the subset, past the mesh's two... three subsets, holding zeros.
        {"shape.overrideMeshSubsetMaterialAmbient", "s, 7, 0.2, 0.4, 0.6, 0.8", "|0,0.2,0.4,0.6,0.8|8",
         "shape.getMeshSubsetMaterialAmbientOverride(s, 6), shape.getMeshSubsetMaterialAmbientOverride(s, 7)",
         [this] { return RecordCount(); }},
        {"shape.overrideMeshSubsetMaterialSpecular", "s, 256, 1, 1, 1, 1", "|0,0,0,0|0",
         "shape.getMeshSubsetMaterialSpecularOverride(s, 256)", [this] { return RecordCount(); }},
        {"shape.overrideMeshSubsetMaterialSpecular", "b, 0, 1, 1, 1, 1", "|0,0,0,0",
         "shape.getMeshSubsetMaterialSpecularOverride(b, 0)"},
        {"shape.overrideMeshSubsetMaterialFresnel", "s, 0, 1, 0, 0, 0.5, 0.25", "|1,0,0,0.498039,0.25",
         "shape.getMeshSubsetMaterialFresnelOverride(s, 0)"},
        {"shape.overrideMeshSubsetMaterialFresnel", "s, 0, 1, 0, 0, 2, 7", "|1,0,0,1,1",
         "shape.getMeshSubsetMaterialFresnelOverride(s, 0)"},
        {"shape.overrideMeshSubsetMaterialShininess", "s, 0, 2, 0.5", "|1,0.498039",
         "shape.getMeshSubsetMaterialShininessOverride(s, 0)"},
        {"shape.overrideMeshSubsetMaterialOpacity", "s, 0, 2, -1", "|1,0", "shape.getMeshSubsetMaterialOpacityOverride(s, 0)"},
        {"shape.overrideMeshSubsetMaterialOpacityThreshold", "s, 0, 0.25, 0.5", "|0.25,0.5",
         "shape.getMeshSubsetMaterialOpacityThresholdOverride(s, 0)"},
        {"shape.overrideMeshSubsetMaterialEffectIntensity", "s, 0, 0.75, 3", "|0.75,1",
         "shape.getMeshSubsetMaterialEffectIntensityOverride(s, 0)"},
        // A new record holds zeros: opacity 0, 0 up to the subset set, 1, 0 past it.
        {"shape.overrideMeshSubsetMaterialEmissive", "s, 2, 1, 1, 1, 1", "|0,0,1,0",
         "shape.getMeshSubsetMaterialOpacityOverride(s, 1), shape.getMeshSubsetMaterialOpacityOverride(s, 2), "
         "shape.getMeshSubsetMaterialOpacityOverride(s, 3)"},
        {"shape.getMeshSubsetMaterialEmissiveOverride", "s, 0", "0,0,0,0"},
        {"shape.getMeshSubsetMaterialAmbientOverride", "n, 0", "0,0,0,0"},
        {"shape.getMeshSubsetMaterialDiffuseOverride", "s, 0", "0,0,0,0"},
        {"shape.getMeshSubsetMaterialSpecularOverride", "s, 0", "0,0,0,0"},
        {"shape.getMeshSubsetMaterialFresnelOverride", "s, 0", "0,0,0,0,0"},
        {"shape.getMeshSubsetMaterialShininessOverride", "s, 0", "0,0"},
        {"shape.getMeshSubsetMaterialShininessOverride", "b, 0", "1,0"},
        {"shape.getMeshSubsetMaterialOpacityOverride", "s, 0", "1,0"},
        {"shape.getMeshSubsetMaterialOpacityThresholdOverride", "s, 0", "0,0"},
        {"shape.getMeshSubsetMaterialEffectIntensityOverride", "u, 0", "1,0"},
        {"shape.overrideMeshMaterialAmbient", "s, 0.2, 0.4, 0.6, 0.8", "|0.2,0.2,0.4,0.6,0.8|3",
         "shape.getMeshSubsetMaterialAmbientOverride(s, 0), shape.getMeshSubsetMaterialAmbientOverride(s, 2)",
         [this] { return RecordCount(); }},
        {"shape.overrideMeshMaterialEmissive", "s, 1, 0, 0, 1", "|1,0,0,1", "shape.getMeshSubsetMaterialEmissiveOverride(s, 2)"},
        {"shape.overrideMeshMaterialEmissive", "b, 1, 0, 0, 1", "||0", "", [this] { return RecordCount(); }},
        {"shape.overrideMeshMaterialDiffuse", "s, 0, 1, 0, 1", "|0,1,0,1", "shape.getMeshSubsetMaterialDiffuseOverride(s, 1)"},
        {"shape.overrideMeshMaterialSpecular", "s, 0, 0, 1, 0.5", "|0,0,1,0.498039",
         "shape.getMeshSubsetMaterialSpecularOverride(s, 2)"},
        {"shape.overrideMeshMaterialFresnel", "s, 0, 1, 0, 1, 0.5", "|0,1,0,1,0.5",
         "shape.getMeshSubsetMaterialFresnelOverride(s, 2)"},
    });
}

// Each call adds its colour, turned into bytes, to the material's own colour and stores the sum as
// an ordinary override with factor 1, which is why the override getters can read it back. For the
// ambient row, green is 63 + 127 = 190, or 0.745098, while red and blue stay at 63, or 0.247059.
// Subset 1 has no material, so its sum starts from zero.
TEST_F(ShapeTwins, AdditionalColoursAddToTheMaterialAsScriptsOnly)
{
    // The false at the end of this list keeps the rows to the script call, since there is no
    // native to compare with. In the mesh-wide emissive row, the leading 0.784314 is just the red
    // of subset 0, Wood's 200/255 with nothing added. The four values after it belong to subset 2,
    // which has only the added blue.
    Check({
        // Wood's emissive is (200, 10, 10): plus 127 saturates red.
        {"shape.setMeshSubsetAdditionalEmissive", "s, 0, 0.5, 0, 0", "|1,0.0392157,0.0392157,1",
         "shape.getMeshSubsetMaterialEmissiveOverride(s, 0)"},
        {"shape.setMeshSubsetAdditionalEmissive", "s, 1, 0.5, 0, 0", "|0.498039,0,0,1",
         "shape.getMeshSubsetMaterialEmissiveOverride(s, 1)"},
        {"shape.setMeshSubsetAdditionalAmbient", "s, 0, 0, 0.5, 0", "|0.247059,0.745098,0.247059,1",
         "shape.getMeshSubsetMaterialAmbientOverride(s, 0)"},
        {"shape.setMeshSubsetAdditionalDiffuse", "s, 0, 0, 0, 1", "|0.498039,0.498039,1,1",
         "shape.getMeshSubsetMaterialDiffuseOverride(s, 0)"},
        {"shape.setMeshAdditionalEmissive", "s, 0, 0, 0.2", "|0.784314,0,0,0.2,1",
         "shape.getMeshSubsetMaterialEmissiveOverride(s, 0), shape.getMeshSubsetMaterialEmissiveOverride(s, 2)"},
        {"shape.setMeshAdditionalAmbient", "s, 1, 1, 1", "|1,1,1,1", "shape.getMeshSubsetMaterialAmbientOverride(s, 1)"},
        {"shape.setMeshAdditionalDiffuse", "b, 1, 1, 1", ""},
    }, false);
}

// Effect map 0 is the one override whose getter returns the kind along with the name, so its rows
// can prove which kind was chosen. Without a kind argument it is 1. The effect map 1, normal and
// specular override getters return the name alone, so their rows show only that a map of the given
// kind was found. A name that is not found under its kind, or a kind of 6, reads back as an empty
// name and kind 0.
TEST_F(ShapeTwins, MapOverridesAndMaterialMaps)
{
    // The two number rows differ on purpose: effect map 0 refuses the number 5 and makes no
    // record, whereas effect map 1 accepts it as text. Subset 300 is past the limit and makes no
    // record either. The getters without Override in their name read the material itself, so after
    // the normal map is overridden with Stone the last row still expects Flames with kind 2.
    Check({
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 'Stone'", "|'Stone',1",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)"},
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 'Mirror', 3", "|'Mirror',3",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)"},
        // The kind is read only at exactly four arguments: with five, Mirror is looked for as a texture.
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 'Mirror', 3, 9", "|'',0",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)"},
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 'Flames', 2", "|'Flames',2",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)"},
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 'Intro', 4", "|'Intro',4",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)"},
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 'Canvas', 5", "|'Canvas',5",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)"},
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 'Stone', 6", "|'',0",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)"},
        // A number is no map name for effect map 0.
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 0, 5", "|'',0|0", "shape.getMeshSubsetMaterialEffectMap0Override(s, 0)",
         [this] { return RecordCount(); }},
        {"shape.overrideMeshSubsetMaterialEffectMap0", "s, 300, 'Stone'", "||0", "", [this] { return RecordCount(); }},
        {"shape.overrideMeshMaterialEffectMap0", "s, 'Mirror', 3", "|'Mirror',3|3",
         "shape.getMeshSubsetMaterialEffectMap0Override(s, 2)", [this] { return RecordCount(); }},
        {"shape.overrideMeshMaterialEffectMap0", "b, 'Stone'", ""},
        // Effect map 1 reads a number as its text: the texture named 5.
        {"shape.overrideMeshSubsetMaterialEffectMap1", "s, 0, 5", "|'5'", "shape.getMeshSubsetMaterialEffectMap1Override(s, 0)"},
        {"shape.overrideMeshSubsetMaterialEffectMap1", "s, 0, 'Flames', 2", "|'Flames'",
         "shape.getMeshSubsetMaterialEffectMap1Override(s, 0)"},
        {"shape.overrideMeshMaterialEffectMap1", "s, 'Stone'", "|'Stone'", "shape.getMeshSubsetMaterialEffectMap1Override(s, 1)"},
        {"shape.overrideMeshSubsetMaterialNormalMap", "s, 1, 'Flames', 2", "|'Flames'",
         "shape.getMeshSubsetMaterialNormalMapOverride(s, 1)"},
        {"shape.overrideMeshMaterialNormalMap", "s, 'Stone', 1", "|'Stone'", "shape.getMeshSubsetMaterialNormalMapOverride(s, 2)"},
        {"shape.overrideMeshSubsetMaterialSpecularMap", "s, 2, 'Stone'", "|'Stone'",
         "shape.getMeshSubsetMaterialSpecularMapOverride(s, 2)"},
        {"shape.overrideMeshMaterialSpecularMap", "s, 'Mirror', 3", "|'Mirror'",
         "shape.getMeshSubsetMaterialSpecularMapOverride(s, 0)"},
        {"shape.overrideMeshMaterialSpecularMap", "b, 'Stone'", ""},
        {"shape.getMeshSubsetMaterialEffectMap0Override", "s, 0", "'',0"},
        {"shape.getMeshSubsetMaterialEffectMap1Override", "s, 0", "''"},
        {"shape.getMeshSubsetMaterialNormalMapOverride", "n, 0", "''"},
        {"shape.getMeshSubsetMaterialSpecularMapOverride", "s, 0", "''"},
        // The material's own maps, whatever overrides it has.
        {"shape.getMeshSubsetMaterialEffectMap0", "s, 0", "'Clip',4"},
        {"shape.getMeshSubsetMaterialEffectMap0", "s, 1", "'',0"},
        {"shape.getMeshSubsetMaterialEffectMap1", "s, 0", "'',0"},
        {"shape.getMeshSubsetMaterialNormalMap", "s, 0", "'Flames',2"},
        {"shape.getMeshSubsetMaterialSpecularMap", "s, 0", "'',0"},
        {"shape.overrideMeshSubsetMaterialNormalMap", "s, 0, 'Stone'", "|'Flames',2", "shape.getMeshSubsetMaterialNormalMap(s, 0)"},
    });
}

// With no record, the additional transforms read as identity: offset 0,0, scale 1,1 and rotation
// 0,0,0. Values are kept as given, without the clamping that colours get, so -1 and 4 survive. The
// movie queries answer -1 where the subset shows no movie, which separates that case from the 0 of
// a movie that has no progress.
TEST_F(ShapeTwins, UVTransformsMoviesMasksAndOptions)
{
    // The transparent key packs red, green and blue bytes from the top: 255 * 2^24 + 127 * 2^16 =
    // 4286513152, and a last argument of -1 turns the flag off instead. The light mask starts at
    // 1. Bit 33 wraps to bit 1 and gives 3, bit 20 is lost and leaves 1, and index -1 acts on bit
    // 0 and gives 0. Projector bit 15 gives 1 + 32768 = 32769. Mesh options are bit values, not
    // indices, so setting 5 turns on options 4 and 1.
    Check({
        {"shape.setMeshSubsetMaterialEffectMap0AdditionalUVOffset", "s, 0, 0.5, -1", "|0.5,1,1",
         "shape.getMeshSubsetMaterialEffectMap0AdditionalUVOffset(s, 0), shape.getMeshSubsetMaterialEffectMap0AdditionalUVScale(s, 0)"},
        {"shape.setMeshSubsetMaterialEffectMap0AdditionalUVScale", "s, 10, 2, 3", "|2,3",
         "shape.getMeshSubsetMaterialEffectMap0AdditionalUVScale(s, 10)"},
        {"shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation", "s, 0, 0.5, 0.5, 90", "|0.5,0.5,90",
         "shape.getMeshSubsetMaterialEffectMap0AdditionalUVRotation(s, 0)"},
        {"shape.setMeshSubsetMaterialEffectMap1AdditionalUVOffset", "s, 1, 0.25, 0.75", "|0.25,0.75",
         "shape.getMeshSubsetMaterialEffectMap1AdditionalUVOffset(s, 1)"},
        {"shape.setMeshSubsetMaterialEffectMap1AdditionalUVScale", "s, 1, -1, 4", "|-1,4",
         "shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale(s, 1)"},
        {"shape.setMeshSubsetMaterialEffectMap1AdditionalUVRotation", "s, 1, 0.5, 0.5, 90", "|0.5,0.5,90",
         "shape.getMeshSubsetMaterialEffectMap1AdditionalUVRotation(s, 1)"},
        {"shape.setMeshSubsetMaterialEffectMap1AdditionalUVRotation", "s, 256, 1, 1, 1", "||0", "", [this] { return RecordCount(); }},
        {"shape.getMeshSubsetMaterialEffectMap0AdditionalUVOffset", "s, 0", "0,0"},
        {"shape.getMeshSubsetMaterialEffectMap0AdditionalUVScale", "n, 0", "1,1"},
        {"shape.getMeshSubsetMaterialEffectMap0AdditionalUVRotation", "s, 4", "0,0,0"},
        {"shape.getMeshSubsetMaterialEffectMap1AdditionalUVOffset", "u, 0", "0,0"},
        {"shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale", "s, 0", "1,1"},
        {"shape.getMeshSubsetMaterialEffectMap1AdditionalUVRotation", "b, 0", "0,0,0"},
        // Subset 0's material shows the movie Clip (no file: its queries answer 0); subset 1 has no material.
        {"shape.getMeshSubsetMaterialEffectMap0MovieBufferingProgress", "s, 0", "0"},
        {"shape.getMeshSubsetMaterialEffectMap0MovieBufferingProgress", "s, 1", "-1"},
        {"shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress", "s, 1", "-1"},
        {"shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress", "n, 0", "-1"},
        {"shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", "s, 0", "0"},
        {"shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", "s, 2", "-1"},
        {"shape.playMeshSubsetMaterialEffectMap0Movie", "s, 1", ""},
        {"shape.pauseMeshSubsetMaterialEffectMap0Movie", "s, 0", "||1", "", [this] { return std::to_string(clip->HasFlag(MOVMovie::kPaused)); }},
        {"shape.stopMeshSubsetMaterialEffectMap0Movie", "s, 0", ""},
        {"shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor", "s, 0, 1, 0.5, 0, 0", "||1:4286513152", "",
         [this] { return std::to_string(clip->HasFlag(MOVMovie::kTransparentColor)) + ":" + std::to_string(clip->GetTransparentKey()); }},
        {"shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor", "s, 0, 1, 0.5, 0, -1", "||0", "",
         [this] { return std::to_string(clip->HasFlag(MOVMovie::kTransparentColor)); }},
        {"shape.getMeshLightMaskBit", "s, 0", "true"},
        {"shape.getMeshLightMaskBit", "s, 1", "false"},
        {"shape.getMeshLightMaskBit", "n, 0", "false"},
        {"shape.setMeshLightMaskBit", "s, 20, true", "|false|1", "shape.getMeshLightMaskBit(s, 20)",
         [this] { return std::to_string(Instance().GetLightMask()); }},
        {"shape.setMeshLightMaskBit", "s, 33, true", "|true|3", "shape.getMeshLightMaskBit(s, 1)",
         [this] { return std::to_string(Instance().GetLightMask()); }},
        {"shape.setMeshLightMaskBit", "s, -1, false", "||0", "", [this] { return std::to_string(Instance().GetLightMask()); }},
        {"shape.getMeshProjectorMaskBit", "s, 0", "true"},
        {"shape.setMeshProjectorMaskBit", "s, 15, true", "|true|32769", "shape.getMeshProjectorMaskBit(s, 15)",
         [this] { return std::to_string(Instance().GetProjectorMask()); }},
        {"shape.setMeshOption", "s, 5, true", "|true,true,false", "shape.getMeshOption(s, 4), shape.getMeshOption(s, 1), "
                                                                   "shape.getMeshOption(s, 32)"},
        {"shape.setMeshOption", "b, 5, true", ""},
        {"shape.getMeshOption", "s, 5", "false"},
        {"shape.getMeshOption", "u, 1", "false"},
    });
}

// Covers lookups by name and index, pose queries, and the overrides stored on a joint. A failed
// lookup takes two forms: the name getters answer an empty string, while translation and axis
// queries answer three nils. Names are case-sensitive, as 'head' shows.
TEST_F(ShapeTwins, SkeletonJoints)
{
    // Joints are listed by ascending CRC-32 of their names.
    std::vector<std::pair<u32, std::string>> byKey;
    // The key must be computed with the same seed of 0 that the joint lookup uses, or the expected
    // order would not match the skeleton's.
    for (const char* name : {"Root", "Spine", "Head"})
        byKey.emplace_back(Crc32::ComputeString(name, 0), name);
    // Pairs compare by their first member, so this sorts by CRC. Deriving the order here saves
    // writing hash-dependent positions into the rows below.
    std::sort(byKey.begin(), byKey.end());
    // Override factors clamp to 0..1, so 1.5 is stored as 1 and -0.2 as 0. The minus signs in
    // "|-0,90,-0" are part of the compared text: the angles come back as negative zeros, and a
    // change of sign in the conversion would fail the row. The row for inheriting parent scale
    // expects 4, not 1, because the lambda prints the masked flag bit itself.
    Check({
        {"shape.getSkeletonName", "k", "'Body'"},
        {"shape.getSkeletonName", "s", "''"},
        {"shape.getSkeletonJointCount", "k", "3"},
        {"shape.getSkeletonJointCount", "s", "0"},
        {"shape.getSkeletonJointNameAt", "k, 0", "'" + byKey[0].second + "'"},
        {"shape.getSkeletonJointNameAt", "k, 2", "'" + byKey[2].second + "'"},
        {"shape.getSkeletonJointNameAt", "k, -1", "''"},
        {"shape.getSkeletonJointNameAt", "k, 3", "''"},
        {"shape.getSkeletonJointParentJointName", "k, 'Head'", "'Spine'"},
        {"shape.getSkeletonJointParentJointName", "k, 'Root'", "''"},
        {"shape.getSkeletonJointParentJointName", "k, 'head'", "''"},
        {"shape.getSkeletonJointTranslation", "k, 'Head', 2", "0,2,0"},
        {"shape.getSkeletonJointTranslation", "k, 'head', 2", "nil,nil,nil"},
        {"shape.getSkeletonJointTranslation", "s, 'Head', 2", "nil,nil,nil"},
        {"shape.getSkeletonJointXAxis", "k, 'Head', 2", "1,0,0"},
        {"shape.getSkeletonJointYAxis", "k, 'Head', 1", "0,1,0"},
        {"shape.getSkeletonJointZAxis", "k, 'Head', 0", "0,0,1"},
        {"shape.getSkeletonJointZAxis", "k, 'Neck', 0", "nil,nil,nil"},
        {"shape.overrideSkeletonJointTranslation", "k, 'Head', 0, 5, 0, 2, 1", "|0,5,0",
         "shape.getSkeletonJointTranslation(k, 'Head', 2)"},
        {"shape.overrideSkeletonJointTranslation", "k, 'Head', 0, 5, 0, 2, 1.5", "||1", "",
         [this] { return Numbers({Joint("Head").fTranslationOverrideFactor}); }},
        // Factor 0 stores the values and leaves the pose as it is.
        {"shape.overrideSkeletonJointTranslation", "k, 'Head', 0, 5, 0, 2, -0.2", "|0,2,0|0,5",
         "shape.getSkeletonJointTranslation(k, 'Head', 2)",
         [this] { return Numbers({Joint("Head").fTranslationOverrideFactor, Joint("Head").vTranslationOverride.y}); }},
        {"shape.overrideSkeletonJointRotation", "k, 'Head', 0, 90, 0, 2, 1", "|-0,90,-0",
         "shape.getSkeletonJointRotation(k, 'Head', 2)"},
        {"shape.overrideSkeletonJointRotationQuaternion", "k, 'Head', 0, 0, 0, 2, 2, 1", "||0,0,0,-1", "",
         [this] {
             // Reads the stored override, not the pose. The input 0,0,0,2 is brought to unit
             // length and kept with the opposite sign, 0,0,0,-1. A quaternion and its negative
             // describe the same rotation, so only this exact text pins down the sign.
             const Quaternion& q = Joint("Head").qRotationOverride;
             return Numbers({q.x, q.y, q.z, q.w});
         }},
        {"shape.setSkeletonJointCustomScale", "k, 'Head', 2, 3, 4", "||2,4", "",
         [this] { return Numbers({Joint("Head").vCustomScale.x, Joint("Head").vCustomScale.z}); }},
        {"shape.setSkeletonJointInheritsParentUniformScale", "k, 'Head', true", "||4", "",
         [this] { return std::to_string(Joint("Head").iJointFlags & GFXSkinningData::kJointInheritsParentScale); }},
        {"shape.addSkeletonCloneModifier", "f, k", "||1", "", [this] { return std::to_string(Skinning(skinned)->GetCloneModifierCount()); }},
        {"shape.addSkeletonCloneModifier", "s, k", "||0", "", [this] { return std::to_string(Skinning(skinned)->GetCloneModifierCount()); }},
    });
}

// The older scale calls write the same custom scale field as the current one, with the uniform
// form putting 2 in all three components. For Head, whose translation normally reads 0,2,0,
// setting 1,0,0 gives 1,2,0, the sum of the two. The same call on Root leaves the reading at
// 0,0,0.
TEST_F(ShapeTwins, DeprecatedJointRowsAsScriptsOnly)
{
    // These rows also end with false and run as scripts alone. Their effect is checked through the
    // current getters and the joint fields, so a change to those can break this table too.
    Check({
        {"shape.setSkeletonJointUniformScale", "k, 'Head', 2", "||2,2,2", "",
         [this] { return Numbers({Joint("Head").vCustomScale.x, Joint("Head").vCustomScale.y, Joint("Head").vCustomScale.z}); }},
        {"shape.setSkeletonJointScale", "k, 'Head', 2, 3, 4", "||3", "", [this] { return Numbers({Joint("Head").vCustomScale.y}); }},
        {"shape.setSkeletonJointTranslation", "k, 'Head', 1, 0, 0", "|1,2,0", "shape.getSkeletonJointTranslation(k, 'Head', 2)"},
        {"shape.setSkeletonJointTranslation", "k, 'Root', 1, 0, 0", "|0,0,0", "shape.getSkeletonJointTranslation(k, 'Root', 2)"},
        // The rotation is kept but never enters the pose.
        {"shape.setSkeletonJointRotation", "k, 'Head', 0, 90, 0", "|1,0,0", "shape.getSkeletonJointXAxis(k, 'Head', 2)"},
    }, false);
}

// The curve on s runs through 0,0,0, then 1,0,0, then 1,1,0, so its length is 2. At 0.75 the point
// lies 1.5 along, halfway up the second segment, giving 1,0.5,0. Parameters outside 0..1 clamp to
// the ends. evaluateCurve returns seven values: the position, the colour and the opacity.
TEST_F(ShapeTwins, Curves)
{
    // Indices equal to the count are ignored, not treated as an append: setting or removing point
    // 3 of three, or removing curve 1 of one, leaves the counts alone. Getters on a missing curve
    // or point answer zeros, and evaluating on b gives seven zeros, opacity included. Curve
    // colours and opacities go through the same byte truncation as the overrides, so 0.5 reads
    // 0.498039. In the start opacity row the leading 1 is just the red of the start colour, and
    // the seven values of evaluateCurve follow.
    Check({
        {"shape.addCurve", "n, 3", "true|1", "shape.getCurveCount(n)"},
        {"shape.addCurve", "s, 1", "true|2", "shape.getCurveCount(s)"},
        {"shape.addCurve", "u, 0", "false"},
        {"shape.removeCurve", "s, 0", "|0", "shape.getCurveCount(s)"},
        {"shape.removeCurve", "s, 1", "|1", "shape.getCurveCount(s)"},
        {"shape.getCurveCount", "b", "0"},
        {"shape.getCurveCount", "n", "0"},
        {"shape.addCurvePoint", "s, 0, 2, 1, 0", "|4,2,1,0", "shape.getCurvePointCount(s, 0), shape.getCurvePoint(s, 0, 3)"},
        {"shape.addCurvePoint", "s, 1, 2, 1, 0", "|3", "shape.getCurvePointCount(s, 0)"},
        {"shape.removeCurvePoint", "s, 0, 0", "|2,1,0,0", "shape.getCurvePointCount(s, 0), shape.getCurvePoint(s, 0, 0)"},
        {"shape.removeCurvePoint", "s, 0, 3", "|3", "shape.getCurvePointCount(s, 0)"},
        {"shape.getCurvePointCount", "s, 0", "3"},
        {"shape.getCurvePointCount", "s, 1", "0"},
        {"shape.getCurvePoint", "s, 0, 2", "1,1,0"},
        {"shape.getCurvePoint", "s, 0, 3", "0,0,0"},
        {"shape.getCurvePoint", "s, 4, 0", "0,0,0"},
        {"shape.setCurvePoint", "s, 0, 1, 2, 0, 0", "|2,0,0", "shape.getCurvePoint(s, 0, 1)"},
        {"shape.setCurvePoint", "s, 0, 3, 2, 0, 0", "|3", "shape.getCurvePointCount(s, 0)"},
        {"shape.setCurveStartColor", "s, 0, 1, 0, 0", "|1,0,0", "shape.getCurveStartColor(s, 0)"},
        {"shape.setCurveEndColor", "s, 0, 2, 0.5, 200", "|1,0.498039,1", "shape.getCurveEndColor(s, 0)"},
        {"shape.setCurveStartOpacity", "s, 0, 0.5", "|1,0,0,0,1,1,1,0.498039",
         "shape.getCurveStartColor(s, 0), shape.evaluateCurve(s, 0, 0)"},
        {"shape.setCurveEndOpacity", "s, 0, 0", "|1,1,0,1,1,1,0", "shape.evaluateCurve(s, 0, 1)"},
        {"shape.getCurveStartColor", "s, 3", "0,0,0"},
        {"shape.getCurveEndColor", "s, 0", "1,1,1"},
        {"shape.evaluateCurve", "s, 0, 0.75", "1,0.5,0,1,1,1,1"},
        {"shape.evaluateCurve", "s, 0, 2", "1,1,0,1,1,1,1"},
        {"shape.evaluateCurve", "s, 0, -1", "0,0,0,1,1,1,1"},
        {"shape.evaluateCurve", "b, 0, 0.5", "0,0,0,0,0,0,0"},
        {"shape.getCurveLength", "s, 0", "2"},
        {"shape.getCurveLength", "s, 1", "0"},
    });
}

} // namespace
