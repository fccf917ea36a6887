#vertexprogram
void main() { gl_Position = ftransform(); }
#fragmentprogram(:blur.glsl)
