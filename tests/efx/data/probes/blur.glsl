#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// The blur and glow probe: the sample four steps of "scale" away, weighted
// by "factor", plus "color".
uniform sampler2D Texture0;
uniform float factor;
uniform vec3 color;
uniform vec2 scale;
void main()
{
    gl_FragColor = texture2D(Texture0, gl_TexCoord[0].st + scale * 4.0) * factor + vec4(color, 0.0);
}
