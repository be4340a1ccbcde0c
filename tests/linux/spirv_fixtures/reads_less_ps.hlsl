// Reads fewer locations and fewer components than the demo's vertex shader writes: a valid pair.
struct PixelInput {
    float4 position : SV_Position;
    float2 a : TEXCOORD0;
};
float4 PSMain(PixelInput input) : SV_Target { return float4(input.a, 0.0, 1.0); }
