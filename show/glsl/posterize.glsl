#vertexprogram
// The screen pass gives coordinates that show every kind of texture the
// right way up, and leaves the texture matrix at identity: reading it or
// not comes to the same.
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
