// The demo's vertex shader writes locations 0 to 3; this one also reads location 4.
struct PixelInput {
    float4 position : SV_Position;
    float3 a : TEXCOORD0;
    float3 b : TEXCOORD1;
    float2 c : TEXCOORD2;
    float4 d : TEXCOORD3;
    float4 e : TEXCOORD4;
};
float4 PSMain(PixelInput input) : SV_Target { return float4(input.a + input.b, input.c.x) + input.d + input.e; }
