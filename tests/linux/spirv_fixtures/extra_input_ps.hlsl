// The full-equation vertex shader writes locations 0 to 4 (4: the instance); this one also reads location 5.
struct PixelInput {
    float4 position : SV_Position;
    float3 a : TEXCOORD0;
    float3 b : TEXCOORD1;
    float2 c : TEXCOORD2;
    float4 d : TEXCOORD3;
    nointerpolation uint instance : DRAWINSTANCE;
    float4 e : TEXCOORD4;
};
float4 PSMain(PixelInput input) : SV_Target {
    return float4(input.a + input.b, input.c.x) + input.d + input.e + float(input.instance);
}
