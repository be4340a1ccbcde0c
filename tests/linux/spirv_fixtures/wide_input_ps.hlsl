// Reads location 2, where the demo's vertex shader writes two components, as four.
struct PixelInput {
    float4 position : SV_Position;
    float3 a : TEXCOORD0;
    float3 b : TEXCOORD1;
    float4 c : TEXCOORD2;
};
float4 PSMain(PixelInput input) : SV_Target { return float4(input.a + input.b, 1.0) + input.c; }
