#vertexprogram
// The texture matrix carries the t-flip of internal and render-target
// textures, so every source shows the right way up.
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// The blur's Gaussian, weighted by "factor", with "color" added: the glow's
// first pass brightens and tints, the later ones only spread.
uniform sampler2D Texture0;
uniform vec2 scale;
uniform float factor;
uniform vec3 color;
void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec4 sum = texture2D(Texture0, uv) * 0.2270270;
    sum += (texture2D(Texture0, uv + scale * 1.3846154) + texture2D(Texture0, uv - scale * 1.3846154)) * 0.3162162;
    sum += (texture2D(Texture0, uv + scale * 3.2307692) + texture2D(Texture0, uv - scale * 3.2307692)) * 0.0702703;
    gl_FragColor = vec4(sum.rgb * factor + color, sum.a);
}
