#vertexprogram
// The texture matrix carries the t-flip of internal and render-target
// textures, so every source shows the right way up.
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// One direction of a separable 9-tap Gaussian; "scale" is one texel along
// the pass, "factor" weights the result.
uniform sampler2D Texture0;
uniform vec2 scale;
uniform float factor;
void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec4 sum = texture2D(Texture0, uv) * 0.2270270;
    sum += (texture2D(Texture0, uv + scale * 1.3846154) + texture2D(Texture0, uv - scale * 1.3846154)) * 0.3162162;
    sum += (texture2D(Texture0, uv + scale * 3.2307692) + texture2D(Texture0, uv - scale * 3.2307692)) * 0.0702703;
    gl_FragColor = sum * factor;
}
