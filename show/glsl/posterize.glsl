#vertexprogram
// The screen pass puts the texture's first row at the bottom, which shows
// a render-target or internal texture the right way up as it stands; their
// t-flip in the texture matrix would turn it over again.
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// Each channel cut to "PosterizeLevel" steps, tinted by "Color".
uniform sampler2D Texture;
uniform vec4 Color;
uniform float PosterizeLevel;
void main()
{
    vec4 c = texture2D(Texture, gl_TexCoord[0].st);
    float levels = max(PosterizeLevel, 1.0);
    gl_FragColor = vec4(floor(c.rgb * levels + 0.001) / levels, c.a) * Color;
}
