// A constant buffer at a register the platform binds nothing to.
cbuffer Extra : register(b5) { float4 tint; };
float4 PSMain() : SV_Target { return tint; }
